/* The report's main dataset: one row per dependent with its employee's
   company, establishment and org-chart unit.

   The report declares the kind of each of these fields; a column's declared
   type (INTEGER, TEXT, DATE) sets the kind only of a column it does not
   list. The order does not matter: the report sorts the rows itself. The org chart is joined
   with LEFT JOIN so that a unit without a description never hides its
   dependents. Each join follows a primary key of the joined table. */
SELECT
  d.CodigoEmpresa,
  emp.NomeEmpresa,
  f.CodigoEstab,
  est.NomeEstab,
  f.ClassifOrgan,
  org.DescrOrgan,
  d.CodigoFuncContr,
  f.NomeFunc,
  d.CodigoDepend,
  d.NomeDepend,
  d.DataNasc,
  d.Parentesco,
  d.Sexo,
  d.IdadeLimSalFam,
  d.FormaControleIR,
  d.IdadeLimIR,
  d.DataInicialDependPerIR,
  d.DataFinalDependPerIR
FROM Dependente d
JOIN Funcionario f
  ON f.CodigoEmpresa = d.CodigoEmpresa AND f.CodigoFuncContr = d.CodigoFuncContr
JOIN Empresa emp
  ON emp.CodigoEmpresa = d.CodigoEmpresa
JOIN Estabelecimento est
  ON est.CodigoEmpresa = f.CodigoEmpresa AND est.CodigoEstab = f.CodigoEstab
LEFT JOIN Organograma org
  ON org.CodigoEmpresa = f.CodigoEmpresa AND org.ClassifOrgan = f.ClassifOrgan
